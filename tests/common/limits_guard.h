#pragma once

// The HTTP limits part of the seam guard under its earlier name; new tests hold the guard of
// their layer (testsupport/*_seams.h).

#include "testsupport/support_seams.h"

namespace lumirack::testing {

using LimitsGuard = SupportSeams;

}  // namespace lumirack::testing
