// Defaults of the sanitizers in the fuzzing build, for speed on many small
// inputs: a short quarantine of freed blocks and short allocation stacks
// (each costs a stack walk per allocation). ASAN_OPTIONS overrides them;
// rerun a finding with ASAN_OPTIONS=malloc_context_size=30 for full
// allocation stacks.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=4"; }
