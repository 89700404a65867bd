#include "engine/animation/animation.h"
