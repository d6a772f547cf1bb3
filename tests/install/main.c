/* A host program built against an installed tessivox. */
#include <tessivox.h>

int main(void) { return DV_AudioInit(0); }
