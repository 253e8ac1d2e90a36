/* The floor under one poll: a minimal static C client that does the job
 * with nothing to spare. It connects to an IPv4 address, sends one GET for
 * the status page, finds each field by a plain search of the reply and
 * writes the four lines. It reads no JSON and handles no fault: it is a
 * yardstick for the poll benchmark, not a program to use.
 *
 *   poll_floor ADDRESS:PORT FIELD1 FIELD2 UPTIME NAME
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char reply[1 << 20];

/* The value behind "NAME": up to the next comma, brace or blank; "0" when
 * the name is not in the reply. */
static void field(const char* name, char* out, size_t size) {
  char quoted[256];
  snprintf(quoted, sizeof quoted, "\"%s\"", name);
  const char* at = strstr(reply, quoted);
  if (at == NULL) {
    snprintf(out, size, "0");
    return;
  }
  at += strlen(quoted);
  while (*at == ' ' || *at == ':') ++at;
  size_t n = strcspn(at, ",} \r\n");
  if (n >= size) n = size - 1;
  memcpy(out, at, n);
  out[n] = '\0';
}

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  char host[64];
  snprintf(host, sizeof host, "%s", argv[1]);
  char* colon = strchr(host, ':');
  const int port = colon ? atoi(colon + 1) : 80;
  if (colon) *colon = '\0';

  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)port);
  if (inet_pton(AF_INET, host, &address.sin_addr) != 1) return 1;
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0 || connect(s, (struct sockaddr*)&address, sizeof address) != 0) return 1;

  char request[512];
  const int length = snprintf(request, sizeof request,
                              "GET /Dev_status.cgi?Port=0 HTTP/1.1\r\nHost: %s\r\n"
                              "Connection: close\r\n\r\n",
                              argv[1]);
  if (write(s, request, (size_t)length) != length) return 1;
  size_t got = 0;
  for (ssize_t n; got < sizeof reply - 1 && (n = read(s, reply + got, sizeof reply - 1 - got)) > 0;)
    got += (size_t)n;
  reply[got] = '\0';
  close(s);
  if (strncmp(reply, "HTTP/1.1 200", 12) != 0) return 1;

  char value1[256], value2[256];
  field(argv[2], value1, sizeof value1);
  field(argv[3], value2, sizeof value2);
  printf("%s\r\n%s\r\n%s\r\n%s\r\n", value1, value2, argv[4], argv[5]);
  return 0;
}
