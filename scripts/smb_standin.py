#!/usr/bin/python3
"""A stand-in SMB server for the tests: impacket's SMB server on a loopback port, forwarding the
named pipes brivon and faxbios.pip to the emulator's forwarder port.

Each pipe connection to the emulator starts with the line
    BRIVON-FORWARD 1 <token> <pipe> <session>
so that the emulator pairs the two pipes of one SMB session (never by a user id in a record).
Only sessions that logged on with a known account may open the pipes: impacket itself lets a
failed or guest logon go on, which a real server would not.

    smb_standin.py --port 0 --emulator-port P --token-file F --user U [--domain D]
                   [--deny-user U2] [--without-pipe faxbios.pip]
The passwords come from the environment (SMB_STANDIN_PASSWORD, SMB_STANDIN_DENY_PASSWORD), never
from the command line. Prints "listening on PORT" once it accepts connections, and stops on
SIGTERM or when its standard input closes (so that a test that dies takes it along; not with
--no-stdin-watch).
"""

import argparse
import os
import select
import signal
import socket
import sys
import threading

from impacket import ntlm, smbserver
from impacket.nt_errors import STATUS_ACCESS_DENIED, STATUS_OBJECT_NAME_NOT_FOUND, STATUS_SUCCESS

PIPES = ("brivon", "faxbios.pip")


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--emulator-port", type=int, required=True)
    p.add_argument("--token-file", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--domain", default="BRIVONTEST")
    p.add_argument("--deny-user", default="")
    p.add_argument("--without-pipe", action="append", default=[])
    p.add_argument("--no-stdin-watch", action="store_true", help="run until SIGTERM even when stdin closes")
    return p.parse_args()


class Forwarding:
    """Which SMB session the thread serving a request belongs to, and the sessions allowed."""

    def __init__(self, token, emulator_port, allowed):
        self.token = token
        self.emulator_port = emulator_port
        self.allowed = allowed  # user names (lower case) that may open the pipes
        self.local = threading.local()
        self.lock = threading.Lock()
        self.connections = {}  # impacket's connection id -> a number of ours

    def session_name(self, conn_id, session_id):
        with self.lock:
            number = self.connections.setdefault(conn_id, len(self.connections) + 1)
        return "smb-%d-%x" % (number, session_id)


def install(forwarding):
    commands = smbserver.SMB2Commands
    original_setup = commands.smb2SessionSetup
    original_create = commands.smb2Create

    def session_setup(conn_id, server, packet):
        answer = original_setup(conn_id, server, packet)
        data = server.getConnectionData(conn_id)
        user = None
        auth = data.get("AUTHENTICATE_MESSAGE")
        if answer[2] == STATUS_SUCCESS and auth is not None:
            name = auth["user_name"].decode("utf-16le").lower()
            if name in server.getCredentials():
                user = name
        # A failed or guest logon opens nothing here.
        data["BrivonUser"] = user
        server.setConnectionData(conn_id, data)
        return answer

    def create(conn_id, server, packet):
        data = server.getConnectionData(conn_id)
        request = smbserver.smb2.SMB2Create(packet["Data"])
        name = request["Buffer"][: request["NameLength"]].decode("utf-16le").lower().lstrip("\\")
        if name in PIPES:
            if name not in server.getRegisteredNamedPipes():
                return [smbserver.smb2.SMB2Error()], None, STATUS_OBJECT_NAME_NOT_FOUND
            if data.get("BrivonUser") not in forwarding.allowed:
                return [smbserver.smb2.SMB2Error()], None, STATUS_ACCESS_DENIED
            forwarding.local.greeting = "BRIVON-FORWARD 1 %s %s %s\n" % (
                forwarding.token, name, forwarding.session_name(conn_id, packet["SessionID"]))
        try:
            return original_create(conn_id, server, packet)
        finally:
            forwarding.local.greeting = None

    commands.smb2SessionSetup = staticmethod(session_setup)
    commands.smb2Create = staticmethod(create)

    real_socket = socket.socket

    class ForwardingSocket(real_socket):
        """Every socket of this process: the one impacket opens to a registered pipe sends the
        greeting first; and no write's bytes are sent only in part."""

        def connect(self, address):
            super().connect(address)
            greeting = getattr(forwarding.local, "greeting", None)
            if greeting:
                self.gathers = True
                self.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                super().sendall(greeting.encode("ascii"))

        def send(self, data, *flags):
            super().sendall(data, *flags)
            return len(data)

        def recv(self, n, *flags):
            # A pipe read returns what has come, as a byte-mode pipe does; replies that follow
            # each other closely are gathered into one answer rather than one SMB read each.
            data = super().recv(n, *flags)
            if getattr(self, "gathers", False):
                while data and len(data) < n and select.select([self], [], [], 0.002)[0]:
                    more = super().recv(n - len(data), *flags)
                    if not more:
                        break
                    data += more
            return data

    socket.socket = ForwardingSocket


def main():
    args = parse_args()
    with open(args.token_file) as f:
        token = f.read().strip()
    password = os.environ.get("SMB_STANDIN_PASSWORD", "")
    if not password:
        sys.exit("smb_standin: SMB_STANDIN_PASSWORD is not set")
    allowed = {args.user.lower()}
    forwarding = Forwarding(token, args.emulator_port, allowed)
    install(forwarding)

    server = smbserver.SimpleSMBServer(listenAddress="127.0.0.1", listenPort=args.port)
    server.setSMB2Support(True)
    server.setSMBChallenge("")
    server.setLogFile("")
    config = server._SimpleSMBServer__smbConfig
    config.set("global", "anonymous_logon", "False")
    config.set("global", "server_domain", args.domain)
    server._SimpleSMBServer__server.setServerConfig(config)
    server._SimpleSMBServer__server.processConfigFile()
    server.addCredential(args.user, 1000, "", ntlm.compute_nthash(password).hex())
    if args.deny_user:
        deny_password = os.environ.get("SMB_STANDIN_DENY_PASSWORD", password)
        server.addCredential(args.deny_user, 1001, "", ntlm.compute_nthash(deny_password).hex())
    for pipe in PIPES:
        if pipe not in args.without_pipe:
            server.registerNamedPipe(pipe, ("127.0.0.1", args.emulator_port))

    inner = server._SimpleSMBServer__server
    port = inner.server_address[1]

    def stop(*_):
        threading.Thread(target=inner.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(1):
                pass
        except Exception:
            pass
        stop()

    if not args.no_stdin_watch:
        threading.Thread(target=watch_stdin, daemon=True).start()
    print("listening on %d" % port, flush=True)
    server.start()


if __name__ == "__main__":
    main()
