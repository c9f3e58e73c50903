// Every test of this program runs with a scratch home (see IsolatedHome.h).
#include "IsolatedHome.h"
