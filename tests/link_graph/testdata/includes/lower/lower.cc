#include "lower/lower.h"

#include <string>

#include "upper/upper.h"  // planted: the lower library reaches up

int Lower() { return 1; }
