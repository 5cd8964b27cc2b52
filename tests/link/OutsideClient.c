/* An outside client program in plain C: lists the link's channels and reads the values
 * available to its client index (argument 1..3), as a measurement client would. */
#include <stdio.h>
#include <stdlib.h>

#include "KXDLL.h"

int main(int argc, char** argv) {
  int client = argc > 1 ? atoi(argv[1]) : 1;
  int count = EX_GetChannelCount();
  int i, j;
  printf("channels %d\n", count);
  for (i = 0; i < count; ++i) {
    int pchan = 0;
    char mstnr[10], name[256], unit[20];
    EX_GetChannelDef(i, &pchan, mstnr, name, unit);
    printf("channel %d pchan %d mstnr %s name %s unit %s\n", i, pchan, mstnr, name, unit);
  }

  int available = EX_GetDataAvailable(client);
  printf("available %d\n", available);
  if (count > 0 && available > 0 && available < 1000000) {
    float* values = malloc(sizeof(float) * (size_t)available);
    if (!values) return 1;
    for (i = 0; i < count; ++i) {
      EX_GetData(client, i, values, available);
      printf("values %d:", i);
      for (j = 0; j < available; ++j) printf(" %g", (double)values[j]);
      printf("\n");
    }
    free(values);
  }
  printf("available after reading %d\n", EX_GetDataAvailable(client));
  printf("command %s\n", KX_ReadCommand());
  bool started = EX_Start(0);
  printf("start without recorder %d\n", started ? 1 : 0);
  return 0;
}
