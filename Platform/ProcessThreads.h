#pragma once
// How many threads this process runs. The environment may change only while
// it runs one: setenv can move the environment's array while another
// thread's getenv walks it, and the runtimes and drivers this process hosts
// read their settings from there.

// The threads of this process; 0 when the system cannot say.
int CountProcessThreads();
