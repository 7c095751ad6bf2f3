// Allowed: its own file and a layer; refused: another tool's file, by any spelling.
#include "../ktp-reg/value_text.h"
#include "base/text.h"
#include "ktp-reg/value_text.h"
#include "shown_text.h"
#include "value_text.h"
