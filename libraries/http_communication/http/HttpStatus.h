/*
 * Declares the HTTP status codes as an enumeration whose values are the numeric codes, and a
 * static lookup of their reason phrases. The phrases live in a table shared by all instances.
 * Constructing an instance fills that table.
 */
#pragma once

#include <QHash>
#include <QString>

namespace HttpCommunication {

// Reason phrases of the HTTP status codes.
class HttpStatus
{
public:
    // Each value is the code sent on the wire. Codes without an enumerator, such as 306 or 508,
    // cannot be named here.
    enum Code {
        Continue = 100,
        SwitchingProtocols = 101,
        Processing = 102,
        Ok = 200,
        Created = 201,
        Accepted = 202,
        NonAuthoritativeInformation = 203,
        NoContent = 204,
        ResetContent = 205,
        PartialContent = 206,
        MultiStatus = 207,
        MultipleChoices = 300,
        MovedPermanently = 301,
        MovedTemporarily = 302,
        SeeOther = 303,
        NotModified = 304,
        UseProxy = 305,
        TemporaryRedirect = 307,
        BadRequest = 400,
        Unauthorized = 401,
        PaymentRequired = 402,
        Forbidden = 403,
        NotFound = 404,
        MethodNotAllowed = 405,
        NotAcceptable = 406,
        ProxyAuthenticationRequired = 407,
        RequestTimeOut = 408,
        Conflict = 409,
        Gone = 410,
        LengthRequired = 411,
        PreconditionFailed = 412,
        RequestEntityTooLarge = 413,
        RequestUriTooLarge = 414,
        UnsupportedMediaType = 415,
        RequestedRangeNotSatisfiable = 416,
        ExpectationFailed = 417,
        ImATeapot = 418,
        UnprocessableEntity = 422,
        Locked = 423,
        FailedDependency = 424,
        UnorderedCollection = 425,
        UpgradeRequired = 426,
        InternalServerError = 500,
        NotImplemented = 501,
        BadGateway = 502,
        ServiceUnavailable = 503,
        GatewayTimeOut = 504,
        HttpVersionNotSupported = 505,
        VariantAlsoNegotiates = 506,
        InsufficientStorage = 507,
        BandwidthLimitExceeded = 509,
        NotExtended = 510,
    };

    // Instances hold no state of their own. Constructing one only makes sure that the shared table
    // is filled.
    HttpStatus();
    ~HttpStatus();

    // The reason phrase of code; an empty text for a code without one.
    static const QString& codeToString(Code code);

private:
    // Fills _hash unless it already holds entries.
    static void init();
    // Looks up the phrase without filling the table first.
    static const QString& codeToStringProtected(Code code);

    // Keyed by int, so any value cast to Code can be looked up, including one with no enumerator.
    static QHash<int, QString> _hash;
};

} // namespace HttpCommunication
