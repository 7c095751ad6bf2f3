#include "../app/app.h"
#include "app/app.h"
#include "config/config_index.h"
