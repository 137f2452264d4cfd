/*
 * Declares the function that Low.cpp calls from the other folder.
 */
#pragma once
int HighValue();
