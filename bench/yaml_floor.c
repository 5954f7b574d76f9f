/* The floor of reading YAML here: libyaml's own event parse of each file
 * named, and nothing more. Each file is read whole into memory, as the tool
 * reads its inputs, then every event is pulled from the parser and dropped.
 * No tree, no strings kept: what the tool does beyond this is its own cost.
 *
 * Usage: yaml_floor FILE...   (exit status 1 when a file cannot be read or
 * parsed, with the reason on standard error)
 *
 * Built by the benchmark scripts: cc -O2 yaml_floor.c -lyaml
 */
#include <stdio.h>
#include <stdlib.h>
#include <yaml.h>

static unsigned char *readWhole(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  if (f == NULL) return NULL;
  size_t cap = 1 << 16, len = 0;
  unsigned char *buf = malloc(cap);
  while (buf != NULL) {
    len += fread(buf + len, 1, cap - len, f);
    if (len < cap) break;
    cap *= 2;
    unsigned char *grown = realloc(buf, cap);
    if (grown == NULL) free(buf);
    buf = grown;
  }
  int failed = ferror(f);
  fclose(f);
  if (failed) {
    free(buf);
    return NULL;
  }
  *size = len;
  return buf;
}

static int parseEvents(const char *path) {
  size_t size = 0;
  unsigned char *text = readWhole(path, &size);
  if (text == NULL) {
    perror(path);
    return 1;
  }
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) {
    fprintf(stderr, "%s: cannot start the parser\n", path);
    free(text);
    return 1;
  }
  yaml_parser_set_input_string(&parser, text, size);
  int status = 0;
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      fprintf(stderr, "%s: %s\n", path, parser.problem ? parser.problem : "parse error");
      status = 1;
      break;
    }
    int end = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    if (end) break;
  }
  yaml_parser_delete(&parser);
  free(text);
  return status;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: yaml_floor FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) status |= parseEvents(argv[i]);
  return status;
}
