/* SPDX-License-Identifier: MIT */
/* Prints the ports the C library lists, a line each: first every port of
 * skarvelo_list_ports() as "list NAME", then COM1 .. COM4 of skarvelo_ports() as
 * "com NAME DEVICE" (DEVICE "-" where there is none).
 *
 * Exit status: 0 when both calls succeeded and agree on the count, 1 otherwise. */
#include <skarvelo.h>

#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    skarvelo_error error;
    skarvelo_port fixed[SKARVELO_PORT_COUNT];
    skarvelo_port* ports;
    size_t count = 0;
    size_t again = 0;
    size_t i;

    if (skarvelo_list_ports(NULL, 0, &count, &error) != SKARVELO_OK) {
        printf("skarvelo_list_ports: %s\n", error.message);
        return 1;
    }
    ports = calloc(count + 1, sizeof *ports);
    if (ports == NULL || skarvelo_list_ports(ports, count + 1, &again, &error) != SKARVELO_OK || again != count) {
        printf("skarvelo_list_ports, second call: %s (%lu, then %lu)\n", ports ? error.message : "no memory",
               (unsigned long)count, (unsigned long)again);
        return 1;
    }
    for (i = 0; i < count; ++i)
        printf("list %s\n", ports[i].name);
    free(ports);
    if (skarvelo_ports(fixed, &error) != SKARVELO_OK) {
        printf("skarvelo_ports: %s\n", error.message);
        return 1;
    }
    for (i = 0; i < SKARVELO_PORT_COUNT; ++i)
        printf("com %s %s\n", fixed[i].name, fixed[i].device[0] ? fixed[i].device : "-");
    return 0;
}
