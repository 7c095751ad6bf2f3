#include "app/test_app.h"
#include "config/config_index.h"
