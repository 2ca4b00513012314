/*
 * Declares the function that the upper test library builds on.
 */
#ifndef LOWER_H_
#define LOWER_H_
int Lower();
#endif
