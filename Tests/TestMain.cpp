#include <gtest/gtest.h>

#include "Runtime/Threads/ThreadIdentity.h"

int main(int argc, char** argv)
{
    ThreadIdentity::RecordMainThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
