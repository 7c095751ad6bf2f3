/* The floor for the generator's send loop: a bare send loop of the same frames on a packet
 * socket bound to the adapter that holds 10.0.0.255, past the queueing layer, as the
 * generator's socket sends them (Ethernet broadcast from the adapter's address, IPv4 from
 * 10.0.0.255 to 255.255.255.255 with TTL 64 and don't-fragment, the identification
 * advancing by one per frame, UDP 0 -> 0 without checksum, 1472 bytes of 0xFF). Runs until
 * killed; prints "running" once bound.
 *
 * usage: packet_send_floor ADAPTER */
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kEthernet = 14, kIp = 20, kUdp = 8, kPayload = 1472 };

static unsigned short Checksum(const unsigned char* header) {
    unsigned long sum = 0;
    for (int i = 0; i < kIp; i += 2) sum += (unsigned long)(header[i] << 8 | header[i + 1]);
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return (unsigned short)~sum;
}

int main(int argc, char** argv) {
    static unsigned char frame[kEthernet + kIp + kUdp + kPayload];
    if (argc != 2) {
        fprintf(stderr, "usage: packet_send_floor ADAPTER\n");
        return 2;
    }
    const int fd = socket(AF_PACKET, SOCK_RAW, 0);
    const int on = 1;
    if (fd < 0 || setsockopt(fd, SOL_PACKET, PACKET_QDISC_BYPASS, &on, sizeof on) != 0) {
        perror("packet_send_floor: socket");
        return 1;
    }
    struct ifreq request;
    memset(&request, 0, sizeof request);
    strncpy(request.ifr_name, argv[1], IFNAMSIZ - 1);
    struct sockaddr_ll link;
    memset(&link, 0, sizeof link);
    link.sll_family = AF_PACKET;
    link.sll_ifindex = (int)if_nametoindex(argv[1]);
    if (link.sll_ifindex == 0 || ioctl(fd, SIOCGIFHWADDR, &request) != 0 ||
        bind(fd, (const struct sockaddr*)&link, sizeof link) != 0) {
        perror("packet_send_floor: adapter");
        return 1;
    }

    unsigned char* ip = frame + kEthernet;
    unsigned char* udp = ip + kIp;
    memset(frame, 0xFF, 6);
    memcpy(frame + 6, request.ifr_hwaddr.sa_data, 6);
    frame[12] = 0x08;
    ip[0] = 0x45;
    ip[2] = (kIp + kUdp + kPayload) >> 8;
    ip[3] = (kIp + kUdp + kPayload) & 0xFF;
    ip[6] = 0x40;
    ip[8] = 64;
    ip[9] = IPPROTO_UDP;
    ip[12] = 10, ip[13] = 0, ip[14] = 0, ip[15] = 255;
    memset(ip + 16, 0xFF, 4);
    udp[4] = (kUdp + kPayload) >> 8;
    udp[5] = (kUdp + kPayload) & 0xFF;
    memset(udp + kUdp, 0xFF, kPayload);
    printf("running\n");
    fflush(stdout);
    for (unsigned short id = 0;; ++id) {
        ip[4] = (unsigned char)(id >> 8);
        ip[5] = (unsigned char)id;
        ip[10] = ip[11] = 0;
        const unsigned short sum = Checksum(ip);
        ip[10] = (unsigned char)(sum >> 8);
        ip[11] = (unsigned char)sum;
        send(fd, frame, sizeof frame, MSG_DONTWAIT);
    }
}
