/*
 * Declares Upper() and brings in Lower(), which includers thereby see too.
 */
#ifndef UPPER_H_
#define UPPER_H_
#include "lower/lower.h"
int Upper();
#endif
