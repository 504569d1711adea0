// Entry of `vemo`, the comment checker for C sources: all the work is in
// the driver, all the system calls are in the platform layer.
#include "driver.h"
#include "platform.h"

int main(int argument_count, char** arguments) {
  checker::start_program(argument_count, arguments);
  checker::end_program(checker::run_checker());
}
