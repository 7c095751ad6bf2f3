/* The floor for the generator's send loop: the same raw IPv4 socket carrying UDP, the same
 * 1472-byte broadcast from 10.0.0.255, in a bare sendto loop. Runs until killed; prints
 * "running" once bound. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kPayload = 1472, kHeader = 8 };

int main(void) {
    static unsigned char datagram[kHeader + kPayload];
    struct sockaddr_in local, destination;
    const int on = 1;
    const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_UDP);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        perror("raw_sendto_floor: socket");
        return 1;
    }
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x0A0000FFu);
    memset(&destination, 0, sizeof destination);
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    while (bind(fd, (const struct sockaddr*)&local, sizeof local) != 0) usleep(250000);

    /* Ports 0, length, checksum 0; then the payload. */
    datagram[4] = (unsigned char)((kHeader + kPayload) >> 8);
    datagram[5] = (unsigned char)((kHeader + kPayload) & 0xFF);
    memset(datagram + kHeader, 0xFF, kPayload);
    printf("running\n");
    fflush(stdout);
    for (;;) {
        sendto(fd, datagram, sizeof datagram, 0, (const struct sockaddr*)&destination,
               sizeof destination);
    }
}
