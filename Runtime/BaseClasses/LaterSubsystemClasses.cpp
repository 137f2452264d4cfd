#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
