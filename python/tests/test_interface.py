"""The public face of the package: every name documented and described by
the type stub, and the stub naming nothing that is not there."""

import ast
import inspect
import pathlib

import vornfilm
import vornfilm.pillow

PACKAGE = pathlib.Path(vornfilm.__file__).parent


def stub_names(name):
    """Top-level names of a .pyi file, and the members of its classes."""
    tree = ast.parse((PACKAGE / name).read_text())
    names, members = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(t.id for t in node.targets)
        if isinstance(node, ast.ClassDef):
            members[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)} | {
                n.target.id for n in node.body if isinstance(n, ast.AnnAssign)}
    return names, members


def public(cls):
    return {name for name in vars(cls) if not name.startswith("_")} | {
        name for base in cls.__mro__[1:-1] if base.__module__.startswith("vornfilm")
        for name in vars(base) if not name.startswith("_")}


def test_every_public_name_is_in_the_stub_and_there():
    names, members = stub_names("__init__.pyi")
    assert set(vornfilm.__all__) <= names
    for name in names - {"Colour", "Palette", "EventLike", "Events", "SoundLike", "__all__"}:
        assert hasattr(vornfilm, name), name
    assert public(vornfilm.Film) == members["Film"] - {"__init__", "__len__", "__iter__"}
    pillow_names, pillow_members = stub_names("pillow.pyi")
    assert {"FORMAT", "VornFilmImageFile"} <= pillow_names
    assert pillow_members["VornFilmImageFile"] <= set(dir(vornfilm.pillow.VornFilmImageFile))


def test_every_public_name_has_a_docstring():
    undocumented = []
    for name in vornfilm.__all__:
        value = getattr(vornfilm, name)
        if inspect.isclass(value) or callable(value):
            if not (value.__doc__ or "").strip():
                undocumented.append(name)
    for cls in (vornfilm.Film, vornfilm.pillow.VornFilmImageFile):
        for name in public(cls) | {"__len__", "__iter__"} & set(vars(cls)):
            if not (getattr(cls, name).__doc__ or "").strip():
                undocumented.append("%s.%s" % (cls.__name__, name))
    assert undocumented == []
    assert vornfilm.__doc__ and vornfilm.pillow.__doc__
