#include "engine/animation/animator.h"
