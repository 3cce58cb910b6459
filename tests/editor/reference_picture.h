// The reference-picture check lives in tests/support/reference_picture.h; the editor's picture
// tests that include it by this name get that one.
#pragma once

#include "tests/support/reference_picture.h"
