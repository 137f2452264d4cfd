/*
 * Logs the fixed errors that the whole-object templates report when writing or reading fails.
 */
#include "Runtime/Serialize/TransferUtility.h"

#include "Runtime/Utilities/LogAssert.h"

void ReportSerializedWriteError()
{
    ErrorString("Error while writing serialized data.");
}

void ReportSerializedReadError()
{
    ErrorString("Error while reading serialized data.");
}
