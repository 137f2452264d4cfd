#pragma once
// The start-up registration of the ahead-of-time compiled script modules,
// before the script runtime starts: the gyroscope stays off, the script host
// calls compiled script methods directly, and each of the seven modules that
// is linked into the executable is registered with the runtime, in a fixed
// order. The runtime runs ahead-of-time only when all seven are linked; a
// build without them (as the JIT build here) compiles at run time.
struct MonoModuleEntry
{
    const char* assembly;
    const char* symbol;
};

// The seven modules in registration order.
const MonoModuleEntry* GetMonoModules(int& count);
// Answers how many modules were linked and registered.
int RegisterMonoModules();
