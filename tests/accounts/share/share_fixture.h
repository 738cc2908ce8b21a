// The share fixture lives in the test support now; kept here for the
// includes that name this place.
#pragma once
#include "../../support/share_fixture.h"
