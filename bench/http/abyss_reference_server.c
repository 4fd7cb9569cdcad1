/* Reference server for the HTTP and XML-RPC benchmarks: xmlrpc-c's Abyss
 * HTTP server with one handler that answers every request with a short text,
 * or, given the argument "xmlrpc", xmlrpc-c's XML-RPC server on it answering
 * isGripperConnected(slave id) with false at /RPC2. Prints
 * "Listening on 127.0.0.1:<port>" once ready. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <xmlrpc-c/abyss.h>
#include <xmlrpc-c/base.h>
#include <xmlrpc-c/server.h>
#include <xmlrpc-c/server_abyss.h>

/* Handles every path: it writes a 200 text/plain reply with the 16-byte body and marks the request
   handled. sizeof body - 1 leaves out the string's terminating zero. */
static void answer(void* userdata, TSession* session, abyss_bool* handled)
{
    static const char body[] = "HTTP_GET /bench\n";
    (void)userdata;
    ResponseStatus(session, 200);
    ResponseContentType(session, "text/plain");
    ResponseContentLength(session, sizeof body - 1);
    ResponseWriteStart(session);
    ResponseWriteBody(session, body, sizeof body - 1);
    ResponseWriteEnd(session);
    *handled = 1;
}

/* Decodes the params as exactly one int, "(i)". On a decode fault it returns NULL so the fault
   goes back to the caller; otherwise it answers false whatever the id. */
static xmlrpc_value* isGripperConnected(xmlrpc_env* env, xmlrpc_value* params, void* serverInfo, void* callInfo)
{
    xmlrpc_int32 slaveId;
    (void)serverInfo;
    (void)callInfo;
    xmlrpc_decompose_value(env, params, "(i)", &slaveId);
    return env->fault_occurred ? NULL : xmlrpc_bool_new(env, 0);
}

/* Returns 1 once isGripperConnected is registered and the XML-RPC handlers are installed at /RPC2,
   and 0 when creating the registry or adding the method fails. */
static int addXmlRpcHandler(TServer* server)
{
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    xmlrpc_registry* registry = xmlrpc_registry_new(&env);
    struct xmlrpc_method_info3 method = {"isGripperConnected", isGripperConnected, NULL, 0, NULL, NULL};
    xmlrpc_registry_add_method3(&env, registry, &method);
    if (env.fault_occurred)
        return 0;
    xmlrpc_server_abyss_set_handlers2(server, "/RPC2", registry);
    return 1;
}

int main(int argc, char** argv)
{
    const char* error;
    AbyssInit(&error);
    /* Binds the loopback address with port 0 so the system picks a free port. getsockname then
       reads that port back for the printed line. */
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, (struct sockaddr*)&address, sizeof address) != 0 ||
        getsockname(fd, (struct sockaddr*)&address, &length) != 0)
        return 1;

    TServer server;
    if (!ServerCreateSocket(&server, "bench", fd, NULL, NULL))
        return 1;
    /* Allows up to 128 connections at once, a backlog of 1024 and practically unlimited requests
       per kept-alive connection, so the server's limits stay out of the benchmark's way. */
    ServerSetMaxConn(&server, 128);
    ServerSetMaxConnBacklog(&server, 1024);
    ServerSetKeepaliveMaxConn(&server, 1000000);
    if (argc > 1 && strcmp(argv[1], "xmlrpc") == 0) {
        if (!addXmlRpcHandler(&server))
            return 1;
    } else {
        struct ServerReqHandler3 handler = {NULL, answer, NULL, 0};
        abyss_bool added;
        ServerAddHandler3(&server, &handler, &added);
        if (!added)
            return 1;
    }
    ServerInit(&server);
    /* The line is printed only after ServerInit, so a script that waits for it connects to a ready
       server. */
    printf("Listening on 127.0.0.1:%u\n", ntohs(address.sin_port));
    fflush(stdout);
    ServerRun(&server);
    return 0;
}
