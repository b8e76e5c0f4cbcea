// Rectangle helpers of the user services.
#include <vornfilm/platform.h>

namespace {
// Right and bottom are exclusive, so equal edges enclose nothing; inverted edges count as empty
// too.
bool IsEmpty(const RECT &r) {
    return r.right <= r.left || r.bottom <= r.top;
}
} // namespace

extern "C" {

BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT *lprcSrc1, const RECT *lprcSrc2) {
    if (lprcDst == nullptr || lprcSrc1 == nullptr || lprcSrc2 == nullptr) return FALSE;
    const RECT a = *lprcSrc1; // the destination may be one of the sources
    const RECT b = *lprcSrc2;
    // Rectangles that only touch do not intersect: spans 0..10 and 10..20 give left 10 and right
    // 10.
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (IsEmpty(a) || IsEmpty(b) || IsEmpty(r)) {
        *lprcDst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *lprcDst = r;
    return TRUE;
}

// Edges are stored as given, so an inverted rectangle stays inverted.
BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (lprc == nullptr) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

} // extern "C"
