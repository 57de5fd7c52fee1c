#!/usr/bin/python3
"""Loopback mail server for the mail client tests.

usage: smtp_peer.py MODE OUTFILE
MODE: "ok" (takes the message), "data554" (refuses it at the end of the data),
      "greeting554" (greets with 554 and nothing else).
Logins: user "meter", password "secret". Prints "port N" once listening on
127.0.0.1 (ephemeral port) and serves until it is ended.
"""
import asyncio
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

MODE = sys.argv[1]
OUTFILE = sys.argv[2]


class Handler:
    async def handle_DATA(self, server, session, envelope):
        with open(OUTFILE, "wb") as f:
            f.write(b"MAIL FROM: " + envelope.mail_from.encode() + b"\n")
            for rcpt in envelope.rcpt_tos:
                f.write(b"RCPT TO: " + rcpt.encode() + b"\n")
            f.write(b"\n")
            f.write(envelope.original_content)
        if MODE == "data554":
            return "554 5.6.0 Message refused by policy"
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
          and auth_data.login == b"meter" and auth_data.password == b"secret")
    return AuthResult(success=ok, handled=False)


class LoginSMTP(SMTP):
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"


async def refuse(reader, writer):
    writer.write(b"554 5.3.2 No service here today\r\n")
    await writer.drain()
    await reader.read(1000)
    writer.close()


async def main():
    loop = asyncio.get_running_loop()
    if MODE == "greeting554":
        server = await asyncio.start_server(refuse, "127.0.0.1", 0)
    else:
        server = await loop.create_server(
            lambda: LoginSMTP(Handler(), authenticator=authenticator,
                              auth_require_tls=False, hostname="peer.test"),
            "127.0.0.1", 0)
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
