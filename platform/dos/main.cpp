// Program entry on DOS: the start-up code has set the machine up.
#include "installer/driver.h"

int main() { RunInstaller(); }
