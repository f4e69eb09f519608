// vnlint: the whole program (options, inputs, fonts, reports); returns the exit status.
#pragma once

int runVnlint(int argc, char** argv);
