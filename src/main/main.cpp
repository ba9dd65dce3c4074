// The Lumivex application. It reads no option, variable or file of its own:
// the process arguments are accepted and ignored.
#include "main/startup.h"

int main() { lumivex::app::run_application(); }
