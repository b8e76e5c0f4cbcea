// Mapping modes: the window (logical) and viewport (device) origins and
// extents of a DC. MM_TEXT maps one logical unit to one pixel and ignores
// extent changes; MM_ANISOTROPIC takes the extents it is given. Modes whose
// extents derive from a physical screen size (the metric modes and
// MM_ISOTROPIC) are refused: there is no screen here to measure.
#include "gdi_objects.hpp"

using namespace vornfilm::gdi;

namespace {

bool ScalableMode(int mode) {
    return mode == MM_ANISOTROPIC;
}

BOOL SetExtent(HDC hdc, int x, int y, LPSIZE previous, SIZE DcObject::*extent) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    DcObject *dc = objects.Find<DcObject>(hdc);
    if (dc == nullptr) return FALSE;
    if (previous != nullptr) *previous = dc->*extent;
    if (!ScalableMode(dc->mapMode)) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    dc->*extent = SIZE{x, y};
    return TRUE;
}

BOOL SetOrigin(HDC hdc, int x, int y, LPPOINT previous, POINT DcObject::*origin) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    DcObject *dc = objects.Find<DcObject>(hdc);
    if (dc == nullptr) return FALSE;
    if (previous != nullptr) *previous = dc->*origin;
    dc->*origin = POINT{x, y};
    return TRUE;
}

} // namespace

extern "C" {

int WINAPI SetMapMode(HDC hdc, int iMode) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    DcObject *dc = objects.Find<DcObject>(hdc);
    if (dc == nullptr || (iMode != MM_TEXT && iMode != MM_ANISOTROPIC)) return 0;
    const int previous = dc->mapMode;
    if (iMode == MM_TEXT) {
        dc->windowExt = SIZE{1, 1};
        dc->viewportExt = SIZE{1, 1};
    }
    // MM_ANISOTROPIC keeps the extents the DC has.
    dc->mapMode = iMode;
    return previous;
}

int WINAPI GetMapMode(HDC hdc) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    DcObject *dc = objects.Find<DcObject>(hdc);
    return dc == nullptr ? 0 : dc->mapMode;
}

BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
    return SetExtent(hdc, x, y, lpsz, &DcObject::windowExt);
}

BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
    return SetExtent(hdc, x, y, lpsz, &DcObject::viewportExt);
}

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return SetOrigin(hdc, x, y, lppt, &DcObject::windowOrg);
}

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return SetOrigin(hdc, x, y, lppt, &DcObject::viewportOrg);
}

} // extern "C"
