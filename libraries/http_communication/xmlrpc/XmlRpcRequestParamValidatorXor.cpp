/*
 * Builds a validator that accepts a value when any of its alternatives accepts it, plus factories
 * for numeric parameters that pair an Int32 alternative with a Double alternative. validate tries
 * the alternatives in order and stops at the first that accepts. Its result never carries an
 * alternative's own failure status. Plain text joins the alternatives' texts, while both HTML
 * renderings are empty.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorXor.h"

#include "xmlrpc/XmlRpcRequestParamValidatorDouble.h"
#include "xmlrpc/XmlRpcRequestParamValidatorInt32.h"

#include <QStringList>
#include <limits>

namespace HttpCommunication {

namespace {

// bound truncated toward zero when it fits a 32-bit integer, else fallback.
qint32 integerBound(double bound, qint32 fallback)
{
    // Comparing as doubles keeps out-of-range bounds away from the cast, where converting them
    // would be undefined. For example, 3.7 gives 3, -2.5 gives -2 and 1e10 gives the fallback; NaN
    // fails both comparisons and also takes the fallback.
    const bool fits = bound >= std::numeric_limits<qint32>::min() && bound <= std::numeric_limits<qint32>::max();
    return fits ? static_cast<qint32>(bound) : fallback;
}

} // namespace

XmlRpcRequestParamValidatorXor::XmlRpcRequestParamValidatorXor(const QString& name)
    : XmlRpcRequestParamValidator(name)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorXor::clone() const
{
    return new XmlRpcRequestParamValidatorXor(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorXor::validate(const XmlRpcValue* value) const
{
    for (int i = 0; i < alternatives.size(); ++i) {
        if (alternatives.at(i)->validate(value).status == XmlRpcRequestValidatorResult::RequestOk)
            return result(XmlRpcRequestValidatorResult::RequestOk);
    }
    // With no alternatives, or none that accepts, the answer is UnknownError rather than any
    // alternative's status.
    return result(XmlRpcRequestValidatorResult::UnknownError);
}

XmlRpcRequestParamValidatorXor* XmlRpcRequestParamValidatorXor::createNumericParamValidator(const QString& name)
{
    auto* validator = new XmlRpcRequestParamValidatorXor(name);
    // These are clones of the shared empty validators, because the list takes over each appended
    // validator and the shared instances must not be owned by it.
    validator->append(XmlRpcRequestParamValidatorInt32::empty()->clone());
    validator->append(XmlRpcRequestParamValidatorDouble::empty()->clone());
    return validator;
}

XmlRpcRequestParamValidatorXor* XmlRpcRequestParamValidatorXor::createNumericParamValidator(const QString& name,
                                                                                            double min, double max)
{
    auto* validator = new XmlRpcRequestParamValidatorXor(name);
    // A fractional range narrows the integer alternative. For example, min 0.5 and max 9.9 give
    // Int32 bounds 0 and 9, while the Double alternative keeps 0.5 to 9.9.
    validator->append(new XmlRpcRequestParamValidatorInt32(name,
                                                           integerBound(min, std::numeric_limits<qint32>::min()),
                                                           integerBound(max, std::numeric_limits<qint32>::max())));
    validator->append(new XmlRpcRequestParamValidatorDouble(name, min, max));
    return validator;
}

const XmlRpcRequestParamValidatorXor* XmlRpcRequestParamValidatorXor::empty()
{
    static const XmlRpcRequestParamValidatorXor instance(_unnamed);
    return &instance;
}

QString XmlRpcRequestParamValidatorXor::toPlainText() const
{
    QStringList texts;
    for (int i = 0; i < alternatives.size(); ++i)
        texts << alternatives.at(i)->toPlainText();
    // join places OR and a newline only between texts, and one final newline follows. With no
    // alternatives the result is a single newline.
    return texts.join(QStringLiteral("OR\n")) + QLatin1Char('\n');
}

QString XmlRpcRequestParamValidatorXor::shortToHtml() const
{
    return QString();
}

QString XmlRpcRequestParamValidatorXor::longToHtml() const
{
    return QString();
}

} // namespace HttpCommunication
