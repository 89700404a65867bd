#include "engine/animation/controller.h"
