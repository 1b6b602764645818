// The generator as a library function: what scanforge's main calls, and what
// any other program (a test, a fuzzer, a companion command) calls to run the
// generator in its own process.
#ifndef SCANFORGE_GENERATOR_H
#define SCANFORGE_GENERATOR_H

// Runs scanforge with the command line argv[0..argc-1] and returns its exit
// status, as the program would end with it. Every module is returned to its
// program-start state before and after the run, so runs in one process do
// not meet. Messages and traces go to the standard streams as in the program.
int RunGenerator(int argc, char** argv);

// For a program that runs the generator: SIGINT, SIGTERM, SIGHUP and SIGPIPE
// remove the work directory and the unfinished outputs, then end the program
// with the usual status of the signal. A signal ignored when the program
// started stays ignored.
void InstallSignalCleanup();

// The whole run as the program's main does it; never returns (ends through
// EndProgram, which in-process runners turn into a ProgramExit exception).
[[noreturn]] void ScanforgeMain(int argc, char** argv);
// Releases what every module holds and returns them all to the program-start
// state. In-process runners call it after a run, before MemReleaseAll()
// sweeps the blocks an error path left behind.
void ScanforgeReset();

#endif
