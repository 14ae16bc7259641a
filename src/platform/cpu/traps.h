#pragma once
// The ways control leaves native code other than a normal return.

#include <stdexcept>
#include <string>

namespace basrun::platform {

class Cpu;

// The program asked DOS to terminate. Propagates out of the interpreter to whoever runs the
// machine; the exit code is the DOS exit code.
struct ProgramExit {
    int code;
};

// The program waits for a key and nothing can type one any more: a key script has ended and no
// terminal is attached. Propagates out of the interpreter like ProgramExit.
struct KeyboardExhausted {};

// The emulated machine cannot go on: an undefined instruction, a halt with interrupts off.
// A host-level failure, reported to the user; never a BASIC error.
class CpuFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base of the exceptions native code throws to abandon a native routine (a BASIC error).
// The interpreter catches it at the native-call site and calls deliver(), which decides where
// execution goes on (the error dispatcher). deliver() runs with the emulated stack as it was
// at the throw: the routine's frame record is still linked.
class NativeUnwind {
public:
    virtual ~NativeUnwind() = default;
    virtual void deliver(Cpu& cpu) const = 0;
};

}  // namespace basrun::platform
