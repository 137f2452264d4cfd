/*
 * Declares LowValue without including High.h, which only its definition needs.
 */
#pragma once
int LowValue();
