#include "viewport/input/InputModeHandlerTable.h"

namespace fendral::viewport {

void InputModeHandlerTable::add(std::unique_ptr<IInputModeHandler> handler)
{
    if (handler) {
        handlers_.push_back(std::move(handler));
    }
}

IInputModeHandler* InputModeHandlerTable::handlerFor(const PointerInput& input) const
{
    for (const auto& handler : handlers_) {
        if (handler->canProcess(input)) {
            return handler.get();
        }
    }
    return nullptr;
}

PressResult InputModeHandlerTable::press(const PointerInput& input) const
{
    IInputModeHandler* handler = handlerFor(input);
    return handler ? handler->press(input) : PressResult::PassOn;
}

bool InputModeHandlerTable::move(const PointerInput& input) const
{
    IInputModeHandler* handler = handlerFor(input);
    return handler ? handler->move(input) : true;
}

bool InputModeHandlerTable::release(const PointerInput& input) const
{
    IInputModeHandler* handler = handlerFor(input);
    return handler ? handler->release(input) : true;
}

void InputModeHandlerTable::ringDragEnded() const
{
    for (const auto& handler : handlers_) {
        handler->ringDragEnded();
    }
}

std::size_t InputModeHandlerTable::takerCount(const PointerInput& input) const
{
    std::size_t count = 0;
    for (const auto& handler : handlers_) {
        count += handler->canProcess(input) ? 1 : 0;
    }
    return count;
}

} // namespace fendral::viewport
