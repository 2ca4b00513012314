/*
 * Adds one to Lower(), which returns 1, so Upper() gives 2.
 */
#include "upper/upper.h"

int Upper() { return Lower() + 1; }
