/* The program's version, raised by hand for each release; builds of one version are told
   apart by the build stamp. Plain macros, so that the Windows resource script reads the
   same numbers as the program. */
#pragma once

#define VELLORA_VERSION_MAJOR 1
#define VELLORA_VERSION_MINOR 0
#define VELLORA_VERSION_PATCH 0
/* The three numbers, then a hyphen and the pre-release label when there is one. */
#define VELLORA_VERSION_TEXT "1.0.0-beta.3"
