/* A host built against an installed kxdll. */
#include <kxdll/kxdll.h>
#include <stdio.h>

int main(void) {
  const char** models = kxdll_getModelList("/nonexistent-kxdll-directory");
  if (models == NULL || models[0] != NULL) return 1;
  puts("consumer ok");
  return 0;
}
