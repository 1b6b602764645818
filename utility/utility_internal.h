// Links between the support library's own modules, not for its users: the
// frame block that the memory module's sweep must forget before freeing it.
#ifndef KORVAN_UTILITY_INTERNAL_H
#define KORVAN_UTILITY_INTERNAL_H

// Drops the handler-frame block without freeing it and empties the stack;
// MemReleaseAll calls it just before it frees every block, that one included.
namespace korvan {
void ForgetHandlerFrames();
}  // namespace korvan

#endif
