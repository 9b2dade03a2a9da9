/* kxdemo: a small host. Lists the models of a descriptor directory, creates
 * instances of each at two device addresses and prints the frames of a few
 * commands and of the moves the model makes, through the public entry
 * points only. */
#include <stdio.h>
#include <string.h>

#include "kxdll/kxdll.h"

/* The heading of the call being made, printed before its first frame, so
 * calls that send nothing print nothing. */
static const char* gHeading;

/* While a move is tried, its frame is kept here instead of printed: only
 * moves the model makes are shown. */
static int gCatching;
static unsigned char gCaught[64];
static int gCaughtLength;

static void printBytes(uint32_t context, const unsigned char* frame, int length) {
  int i;
  printf("      address %u:", (unsigned)context);
  for (i = 0; i < length; ++i) printf(" %02X", frame[i]);
  printf("\n");
}

static void KXDLL_CALL printFrame(uint32_t context, unsigned char* frame, int length) {
  if (gCatching) {
    gCaughtLength = length < (int)sizeof gCaught ? length : (int)sizeof gCaught;
    memcpy(gCaught, frame, (size_t)gCaughtLength);
    return;
  }
  if (gHeading != NULL) {
    printf("  %s\n", gHeading);
    gHeading = NULL;
  }
  printBytes(context, frame, length);
}

static void KXDLL_CALL printValue(uint32_t context, const char* id, const char* value) {
  printf("      [%u] element %s = %s\n", (unsigned)context, id, value);
}

struct Command {
  int code;
  int argument;
  const char* what;
};

/* The codes of docs/host-guide.md; each model serves those it can. */
static const struct Command kCommands[] = {
    {32, 0, "stop (fixed command 32)"},
    {19, -100, "focus near (19, -100)"},
    {19, 0, "focus stop (19, 0)"},
    {20, 100, "iris open (20, 100)"},
    {21, 100, "zoom tele at full speed (21, 100)"},
    {21, 0, "zoom stop (21, 0)"},
    {102, 1, "go to preset 1 (102, 1)"},
    {102, 64, "go to preset 64 (102, 64)"},
    {103, 2, "set preset 2 (103, 2)"},
    {65, 2, "clear preset 2 (65, 2)"},
    {66, 1, "auxiliary 1 on (66, 1)"},
    {37, 0, "home (fixed command 37)"},
    {38, 0, "power on (fixed command 38)"},
    {101, 2, "select input 2 (101, 2)"},
    {101, 42, "select input 42 (101, 42)"},
};

struct Move {
  int pan, tilt, zoom;
  const char* what;
};

static const struct Move kMoves[] = {
    {-50, 0, 0, "pan left at half speed (-50, 0, 0)"},
    {0, 100, 0, "tilt up at full speed (0, 100, 0)"},
    {100, -25, 0, "pan right at full speed, tilt down slowly (100, -25, 0)"},
    {0, 0, 50, "zoom tele (0, 0, 50)"},
    {0, 0, 0, "stop (0, 0, 0)"},
};

/* The frame of one move, kept in gCaught; 0 when the driver sent none. */
static int tryMove(DriverInstance* instance, const struct Move* m) {
  int sent;
  gCatching = 1;
  gCaughtLength = 0;
  sent = kxdll_movePtz(instance, m->pan, m->tilt, m->zoom) == 0 && gCaughtLength > 0;
  gCatching = 0;
  return sent;
}

/* Only the moves the model makes: the capability document must offer
 * ptz='1', the driver must send a frame for the move, and a move that is
 * not a stop must not send the stop's own frame (which a frame template
 * without axis fields sends for every move). */
static void showMoves(DriverInstance* instance, int offersPtz) {
  unsigned char stop[64];
  int stopLength = -1;
  int notMade = 0;
  size_t c;
  const struct Move full = {0, 0, 0, "stop"};
  if (!offersPtz) {
    printf("  no moves: the capability document does not offer ptz\n");
    return;
  }
  if (tryMove(instance, &full)) {
    stopLength = gCaughtLength;
    memcpy(stop, gCaught, (size_t)gCaughtLength);
  }
  for (c = 0; c < sizeof kMoves / sizeof kMoves[0]; ++c) {
    const struct Move* m = &kMoves[c];
    const int isStop = m->pan == 0 && m->tilt == 0 && m->zoom == 0;
    if (!tryMove(instance, m) || (!isStop && gCaughtLength == stopLength &&
                                  memcmp(gCaught, stop, (size_t)stopLength) == 0)) {
      notMade += 1;
      continue;
    }
    printf("  move: %s\n", m->what);
    printBytes(instance->context, gCaught, gCaughtLength);
  }
  if (notMade > 0)
    printf(
        "  (not made by this model, which sends no frame or only its stop: %d of the demo's %d "
        "moves)\n",
        notMade, (int)(sizeof kMoves / sizeof kMoves[0]));
}

static void showModel(const char* directory, const char* model) {
  DriverInstance* at[2];
  char params[64];
  unsigned a;
  size_t c;
  int offersPtz;
  printf("\n%s\n", model);
  for (a = 0; a < 2; ++a) {
    snprintf(params, sizeof params, "<p><parameter name='address'>%u</parameter></p>", a + 1);
    at[a] = kxdll_init(a + 1, model, params, printFrame, printValue, directory);
    if (at[a] == NULL) {
      printf("  NO INSTANCE\n");
      return;
    }
  }
  int unserved = 0;
  for (c = 0; c < sizeof kCommands / sizeof kCommands[0]; ++c) {
    int sent = 0;
    gHeading = kCommands[c].what;
    for (a = 0; a < 2; ++a)
      sent += kxdll_execute(at[a], kCommands[c].code, kCommands[c].argument) == 0;
    gHeading = NULL;
    if (sent == 0) unserved += 1;
  }
  if (unserved > 0)
    printf("  (%d of the demo's commands are not served by this model)\n", unserved);
  /* The driver writes each document to standard output itself, between
   * ">>" and "<<". */
  printf("  capability document:\n    ");
  fflush(stdout);
  offersPtz = strstr(kxdll_getCapabilities(at[0]), "ptz='1'") != NULL;
  fflush(stdout);
  showMoves(at[0], offersPtz);
}

int main(int argc, char** argv) {
  const char* directory = argc > 1 ? argv[1] : "samples";
  const char** models = kxdll_getModelList(directory);
  int count = 0;
  for (; models[count] != NULL; ++count) {
  }
  printf("descriptor directory %s: %d model(s)\n", directory, count);
  for (int i = 0; i < count; ++i) showModel(directory, models[i]);
  return count > 0 ? 0 : 1;
}
