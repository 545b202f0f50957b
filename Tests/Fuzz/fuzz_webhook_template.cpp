// A custom webhook template filled with an event's values: any template gives a message,
// never fails. The input's first line is the template; the next lines are the values. A
// template without "{" comes out unchanged. When no value holds a brace and the template's
// only braces are those of its placeholders, no placeholder is left in the message (the
// replacements run one after another, so "{{error}os}" becomes "{os}" and that stays).

#include "FuzzInput.h"

#include "Settings/WebhookSettings.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = FuzzInput::text(data, size).split(u'\n');
    const QString templateText = lines.value(0);
    WebhookMessageContext context{lines.value(1), lines.value(2), lines.value(3),
                                  lines.value(4), lines.value(5), qint64(lines.value(6).size()) - 3,
                                  lines.value(7)};
    WebhookSettings settings;
    settings.templateComplete = templateText;
    const QString message = settings.message(WebhookEvent::downloadComplete, context);
    if (!templateText.trimmed().isEmpty() && !templateText.contains(u'{'))
        FuzzInput::require(message == templateText, "a template without placeholders changes", message.toUtf8());
    static const QRegularExpression placeholders(QStringLiteral("\\{(device|os|version|build|error|count|plan)\\}"));
    static const QRegularExpression brace(QStringLiteral("[{}]"));
    bool plain = !QString(templateText).remove(placeholders).contains(brace);
    for (const QString* value :
         {&context.device, &context.os, &context.version, &context.build, &context.error, &context.plan})
        plain = plain && !value->contains(brace);
    if (plain) {
        for (const char* placeholder : {"{device}", "{os}", "{version}", "{build}", "{error}", "{count}", "{plan}"})
            FuzzInput::require(!message.contains(QLatin1String(placeholder)), "a placeholder is left",
                               message.toUtf8());
    }
    for (const WebhookEvent event : WebhookEvents::allCases())
        (void)settings.message(event, context);
    return 0;
}
