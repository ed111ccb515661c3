// A fault met at a chosen point of a run (--fault): the disk filling up, the process killed, a store's lock that
// cannot be opened, so that a person or a test can see what the driver and the host make of it.
#pragma once

#include <string>

// Checks the text of --fault: "full:N[:FILE]", "kill:N[:BYTES[:FILE]]", "spool:N" or "lock:N:ERROR" (N good steps
// before the fault, counting only the files whose path holds FILE when it is given; ERROR one of EIO, EMFILE,
// ENFILE, EACCES, ENOSPC, EINTR). False when it is not of that form.
[[nodiscard]] bool host_CheckFaultPoint(const std::string& text);
// Arms the fault of a checked --fault text ("" arms none) and clears it again at the end of the run.
void host_ArmFaultPoint(const std::string& text);
void host_DisarmFaultPoints();
