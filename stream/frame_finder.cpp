#include "stream/stream_error.h"
