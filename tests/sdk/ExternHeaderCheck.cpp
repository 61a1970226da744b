// The host-side class declaration compiles and keeps the numbers of its
// enumerations, which cross the C interface as int.
#include "QueloSDKPlugin3DExtern.h"

#include <type_traits>

using Extern = QueloSDKPlugin3DExtern;

static_assert(sizeof(Extern::ActionPhase) == sizeof(int));
static_assert(sizeof(Extern::ViewportViewType) == sizeof(int));
static_assert(Extern::ActionPhaseContinue == 0 && Extern::ActionPhaseStart == 1 && Extern::ActionPhaseEnd == 2);
static_assert(Extern::ViewportViewPerspective == 0 && Extern::ViewportViewTop == 1 && Extern::ViewportViewRightSide == 2
    && Extern::ViewportViewBottom == 3 && Extern::ViewportViewLeftSide == 4 && Extern::ViewportViewFront == 5
    && Extern::ViewportViewBack == 6 && Extern::ViewportViewFit == 7);
static_assert(std::is_base_of_v<Extern, QueloSDKPlugin3D>);
static_assert(!std::is_copy_constructible_v<Extern>);
