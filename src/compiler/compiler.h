#pragma once
// The compiler: BASIC source to executable images. So far the front end: compile_front.

#include "compiler/front_end.h"
